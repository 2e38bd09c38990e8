/*
 * Shares out a fixed number of slots per server by moving counts between maps in one shared state.
 * A slot is either held by a client or kept for one that is about to be woken, and a server's
 * Running counts both. Release passes a freed slot to the first waiting client and posts its wake;
 * Take, called from that wake, turns the kept slot into a held one. Nothing here locks, so calls
 * and posted routines must run on one thread.
 */
#include "capture/ServerConnections.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "capture/FetchSlots.h"
#include "platform/MainLoopPost.h"

namespace tavikon {

struct TServerConnections::TState {
  struct TServer {
    unsigned Running = 0;           // slots taken, and kept for a woken client
    std::deque<TClient> Waiting;    // each client once, first in line first
  };
  unsigned PerServer = kPerServer;
  TClient Next = 1;
  std::map<TClient, std::function<void()>> Wakes;
  std::map<std::string, TServer> Servers;
  // Per client and server: slots it holds, slots kept for it until it wakes.
  std::map<std::pair<TClient, std::string>, unsigned> Held, Kept;

  void Forget(const std::string& server) {
    auto found = Servers.find(server);
    if (found != Servers.end() && found->second.Running == 0 && found->second.Waiting.empty()) Servers.erase(found);
  }
};

namespace {

// Decrements a count in a map, forgetting it at zero; false when it was not there.
template <typename TKey>
bool Decrement(std::map<TKey, unsigned>& counts, const TKey& key) {
  auto found = counts.find(key);
  if (found == counts.end()) return false;
  if (--found->second == 0) counts.erase(found);
  return true;
}

}  // namespace

TServerConnections::TServerConnections(unsigned perServer, TPost post)
    : FState(std::make_shared<TState>()), FPost(post ? std::move(post) : TPost(PostToMainLoop)) {
  // With a limit of zero no slot could ever be taken or freed, so every client would wait forever.
  FState->PerServer = perServer ? perServer : 1;
}

TServerConnections::~TServerConnections() = default;

TServerConnections::TClient TServerConnections::Join(std::function<void()> wake) {
  TClient client = FState->Next++;
  FState->Wakes[client] = std::move(wake);
  return client;
}

void TServerConnections::Leave(TClient client) {
  FState->Wakes.erase(client);
  // Releases wait until the loops are done: Release adds to Kept, and the client must be out of
  // every line first, or it could be handed its own slot again. Two slots held and one kept on a
  // server put its name here three times.
  std::vector<std::string> freed;
  for (auto* counts : {&FState->Held, &FState->Kept}) {
    for (auto at = counts->begin(); at != counts->end();) {
      if (at->first.first != client) {
        ++at;
        continue;
      }
      freed.insert(freed.end(), at->second, at->first.second);
      at = counts->erase(at);
    }
  }
  for (auto& [server, state] : FState->Servers)
    state.Waiting.erase(std::remove(state.Waiting.begin(), state.Waiting.end(), client), state.Waiting.end());
  for (const std::string& server : freed) Release(FState, FPost, server);
}

bool TServerConnections::Take(TClient client, std::string_view url) {
  if (!FState->Wakes.count(client)) return false;
  const std::string server = UrlServer(url);
  const auto key = std::make_pair(client, server);
  // A kept slot is already counted in Running, so only its owner changes.
  if (Decrement(FState->Kept, key)) {
    ++FState->Held[key];
    return true;
  }
  TState::TServer& state = FState->Servers[server];
  if (state.Running < FState->PerServer && state.Waiting.empty()) {
    ++state.Running;
    ++FState->Held[key];
    return true;
  }
  if (std::find(state.Waiting.begin(), state.Waiting.end(), client) == state.Waiting.end())
    state.Waiting.push_back(client);
  return false;
}

void TServerConnections::Give(TClient client, std::string_view url) {
  const std::string server = UrlServer(url);
  if (Decrement(FState->Held, std::make_pair(client, server))) Release(FState, FPost, server);
}

unsigned TServerConnections::Running(std::string_view url) const {
  auto found = FState->Servers.find(UrlServer(url));
  return found == FState->Servers.end() ? 0 : found->second.Running;
}

void TServerConnections::Release(const std::shared_ptr<TState>& state, const TPost& post, const std::string& server) {
  auto found = state->Servers.find(server);
  if (found == state->Servers.end()) return;
  TState::TServer& slots = found->second;
  if (slots.Waiting.empty()) {
    if (slots.Running > 0) --slots.Running;
    state->Forget(server);
    return;
  }
  // Running stays as it is while the slot changes hands. With one slot per server, A holding and B
  // waiting, A's Give leaves Running at 1; if A calls Take before B wakes, it is refused and
  // queues.
  const TClient client = slots.Waiting.front();
  slots.Waiting.pop_front();
  const auto key = std::make_pair(client, server);
  ++state->Kept[key];
  // Woken later, never within the call that gave the slot back; what the
  // client leaves untaken then goes to the next in line.
  std::weak_ptr<TState> weak = state;
  post([weak, post, key] {
    std::shared_ptr<TState> alive = weak.lock();
    if (!alive) return;
    auto wake = alive->Wakes.find(key.first);
    if (wake != alive->Wakes.end()) {
      // Copied because the wake may call Leave, which erases the stored function while it runs.
      std::function<void()> routine = wake->second;
      routine();
    }
    // False when Take used the slot or Leave already passed it on, so it isn't released twice.
    if (Decrement(alive->Kept, key)) Release(alive, post, key.second);
  });
}

}  // namespace tavikon
