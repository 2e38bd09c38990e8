#!/usr/bin/env bash
# Installs Tavikon for the current user, building it first when needed:
#
#   ~/.local/lib/tavikon/        the program folder (the program writes its
#                                pages there, so it must stay writable)
#   ~/.local/bin/tavikon         the launcher; its arguments are passed on
#   ~/.local/share/applications  the menu entry      ($XDG_DATA_HOME when set)
#   ~/.local/share/icons         the icon, in the hicolor theme
#   ~/.local/share/metainfo      the AppStream description
#
# Every file goes in under a temporary name beside its place and is then
# renamed over the old one, so a copy that is running keeps the files it has
# open, and installing over an earlier copy replaces it whole. The list of
# what was installed, the manifest, lies in the program folder; --uninstall
# removes what it names and the pages the program wrote, and nothing else:
# the URL cache, saved videos and the browser's logins ($data_home/tavikon)
# stay.
#
#   scripts/install.sh                   build when needed, then install
#   scripts/install.sh --from BUILD_DIR  install a finished build as it is
#   scripts/install.sh --uninstall       remove what was installed
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "install: $*" >&2
  exit 1
}

build_dir=
action=install_all
case "${1:-}" in
  "") ;;
  --from) build_dir=${2:?--from needs a build folder}; shift ;;
  --uninstall) action=uninstall_all ;;
  *) die "unknown argument '$1' (see the head of $0)" ;;
esac
[ $# -le 1 ] || die "too many arguments"

# The paths go into a manifest of lines and a menu entry; a home folder whose
# path holds a control character can be neither.
[[ ${HOME:-} == /* ]] || die "HOME is not an absolute path"
[[ $HOME != *[[:cntrl:]]* ]] || die "HOME holds a control character"
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* && $data_home != *[[:cntrl:]]* ]] || data_home=$HOME/.local/share
lib_dir=$HOME/.local/lib/tavikon
bin_dir=$HOME/.local/bin
manifest=$lib_dir/install-manifest

# The manifest: "f PATH" for each installed file, "d PATH" for each folder
# the install made. Read into old_files and old_dirs.
old_files=()
old_dirs=()
# Only paths in the places an install writes to are taken from it, so a
# manifest that was tampered with cannot make the uninstall remove others.
read_manifest() {
  [ -f "$manifest" ] || return 0
  local line path
  while IFS= read -r line; do
    path=${line#? }
    [[ $path != *"/../"* && $path != *"/./"* && $path != *"/.." && $path != *"/." ]] || continue
    case "$line" in
      "f $lib_dir/"* | "f $bin_dir/"* | "f $data_home/"*) old_files+=("$path") ;;
      "d $HOME/.local" | "d $HOME/.local/"* | "d $data_home" | "d $data_home/"*) old_dirs+=("$path") ;;
    esac
  done <"$manifest"
}

# The program writes its pages (*.htm) into its own folder at run time; they
# are not part of what is installed, but go with it.
remove_pages() {
  local page
  for page in "$lib_dir"/*.htm; do
    [ -f "$page" ] && rm -f -- "$page"
  done
  return 0
}

uninstall_all() {
  [ -f "$manifest" ] || { echo "install: Tavikon is not installed (there is no $manifest)"; return 0; }
  read_manifest
  local path
  for path in "${old_files[@]}"; do rm -f -- "$path"; done
  remove_pages
  rm -f -- "$manifest"
  # Deepest first; a folder that holds anything else stays.
  while IFS= read -r path; do
    rmdir -- "$path" 2>/dev/null || true
  done < <(printf '%s\n' "${old_dirs[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  if [ -d "$lib_dir" ]; then
    echo "install: $lib_dir holds files that were not installed; it stays"
  fi
  echo "install: Tavikon is uninstalled (the URL cache, saved videos and the logins in $data_home/tavikon stay)"
}

new_files=()
new_dirs=()
# Makes the folder that will hold PATH, noting every folder it makes.
make_parent() {
  local dir=${1%/*} missing=()
  while [ ! -d "$dir" ]; do
    missing+=("$dir")
    dir=${dir%/*}
  done
  ((${#missing[@]})) || return 0
  mkdir -p -- "${missing[0]}"
  new_dirs+=("${missing[@]}")
}
# Puts a file in place under a temporary name, then renames it over PATH.
#   place_file SOURCE PATH MODE
place_file() {
  local source=$1 path=$2 mode=$3 temporary
  make_parent "$path"
  temporary="${path%/*}/.${path##*/}.installing"
  cp -P -- "$source" "$temporary"
  [ -L "$temporary" ] || chmod "$mode" "$temporary"
  mv -f -T -- "$temporary" "$path"
}
# The same, noted in the manifest.
put_file() {
  place_file "$@"
  new_files+=("$2")
}
# The same, for text made here.
put_text() {
  local text=$1 path=$2 mode=$3
  printf '%s' "$text" >"$work/text"
  put_file "$work/text" "$path" "$mode"
}

# The launcher's path as one argument of a menu entry's Exec key: plain when
# it can be, else in double quotes with " ` $ \ escaped; then the key's own
# escapes (\ doubled, % doubled).
exec_argument() {
  local text=$1
  if [[ ! $text =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    text=${text//\\/\\\\}
    text=${text//\"/\\\"}
    text=${text//\`/\\\`}
    text=${text//\$/\\\$}
    text="\"$text\""
  fi
  text=${text//\\/\\\\}
  text=${text//%/%%}
  printf '%s' "$text"
}
# The path in single quotes for the launcher script.
shell_quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

install_all() {
  if [ -z "$build_dir" ]; then
    build_dir=$source_dir/build
    if [ -x "$build_dir/tavikon/tavikon" ] && [ -d "$build_dir/desktop/share" ]; then
      cmake --build "$build_dir"
    else
      "$source_dir/scripts/setup.sh"
    fi
  fi
  build_dir=$(cd "$build_dir" && pwd)
  local program_src=$build_dir/tavikon share_src=$build_dir/desktop/share
  [ -x "$program_src/tavikon" ] || die "no program in $program_src"
  [ -d "$share_src" ] || die "no desktop files in $share_src"

  read_manifest
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT

  local source relative
  # The program folder, without pages left by runs in the build folder.
  while IFS= read -r -d '' source; do
    relative=${source#"$program_src"/}
    [[ $relative == */* || $relative != *.htm ]] || continue
    put_file "$source" "$lib_dir/$relative" "$([ -x "$source" ] && echo 755 || echo 644)"
  done < <(find "$program_src" \( -type f -o -type l \) -print0 | sort -z)

  put_text "#!/bin/sh
# Starts Tavikon, installed by its scripts/install.sh; the arguments are
# passed on.
exec $(shell_quoted "$lib_dir/tavikon") \"\$@\"
" "$bin_dir/tavikon" 755

  local entry
  while IFS= read -r -d '' source; do
    relative=${source#"$share_src"/}
    if [[ $relative == *.desktop.in ]]; then
      entry=$(<"$source")
      put_text "${entry//@LAUNCHER@/"$(exec_argument "$bin_dir/tavikon")"}
" "$data_home/${relative%.in}" 644
    else
      put_file "$source" "$data_home/$relative" 644
    fi
  done < <(find "$share_src" -type f -print0 | sort -z)

  # The folders an earlier install made are still its own.
  local path kept=("${old_dirs[@]}" "${new_dirs[@]}")
  {
    for path in "${kept[@]}"; do [ -d "$path" ] && printf 'd %s\n' "$path"; done
    for path in "${new_files[@]}"; do printf 'f %s\n' "$path"; done
  } | sort -u >"$work/manifest"
  place_file "$work/manifest" "$manifest" 644

  # What an earlier version installed and this one does not.
  while IFS= read -r path; do
    rm -f -- "$path"
  done < <(comm -23 <(printf '%s\n' "${old_files[@]}" | sort -u) <(printf '%s\n' "${new_files[@]}" | sort -u))

  # Icon caches notice a new icon by the theme folder's time.
  touch "$data_home/icons/hicolor"
  echo "install: Tavikon $("$lib_dir/tavikon" --version | cut -d' ' -f2) is installed in $lib_dir"
  case ":$PATH:" in
    *":$bin_dir:"*) echo "install: start it from the menu or with: tavikon [URL]" ;;
    *) echo "install: start it from the menu or with: $bin_dir/tavikon [URL] ($bin_dir is not on PATH)" ;;
  esac
}

"$action"
