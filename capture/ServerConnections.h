#pragma once
// How many connections the program's fetches hold on each server (host and
// port) at once, over all of them: the follows' documents and segments, the
// manifests fetched again, the media fetched whole in the background. Each
// of these users joins as a client and asks for a slot before each request;
// one that finds the server's slots taken waits in line, and a slot that
// frees goes to the first client in line, which is woken to take it. So a
// busy follow cannot keep a server's slots from the others by taking each
// back as soon as it gives it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tavikon {

class TServerConnections {
 public:
  static constexpr unsigned kPerServer = 6;
  // Hands a routine to run later, never from within the call (the main
  // loop's post; tests run them by hand).
  using TPost = std::function<void(std::function<void()>)>;
  using TClient = uint64_t;

  explicit TServerConnections(unsigned perServer = kPerServer, TPost post = {});
  ~TServerConnections();
  TServerConnections(const TServerConnections&) = delete;
  TServerConnections& operator=(const TServerConnections&) = delete;

  // A new user; `wake` is posted when a slot it waited for is kept for it:
  // it should then Take what it can. A slot it leaves untaken goes on.
  TClient Join(std::function<void()> wake);
  // The user is gone: what it holds and what was kept for it goes on; it is
  // woken no more.
  void Leave(TClient client);

  // Takes a slot on the URL's server for client; false when none is free
  // (or others wait for one before it): the client then waits in line.
  bool Take(TClient client, std::string_view url);
  // Gives back a slot Take gave client for this URL's server.
  void Give(TClient client, std::string_view url);

  // Slots taken or kept on the URL's server.
  unsigned Running(std::string_view url) const;

 private:
  struct TState;
  // A slot of the server is free: it goes to the first client in line, kept
  // for it until it wakes; with none waiting, it is free for anyone.
  static void Release(const std::shared_ptr<TState>& state, const TPost& post, const std::string& server);

  std::shared_ptr<TState> FState;
  TPost FPost;
};

}  // namespace tavikon
