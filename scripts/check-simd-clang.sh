#!/usr/bin/env bash
# Compiles with clang every game source that uses a target attribute or vector intrinsics, or
# includes a header that does. GCC also honours its target pragmas, which clang ignores, so code
# built for AVX2 that compiles with GCC may not compile with clang, and only the clang build of
# the fuzz targets would show it. This is that build's check for the few files where it can
# break, at a small part of its cost. Exits non-zero on the first failure or without clang.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${ZR_CLANG_CXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "check-simd-clang: $cxx not found (Debian package clang)" >&2
  exit 1
fi

pattern='__attribute__\(\(target|ZR_AVX2|#pragma GCC target|_mm256_|_mm_|[a-z]*intrin\.h'

# The sources that match, and those that include a matching header, followed through headers
# that include one, until nothing new is found.
mapfile -t matched < <(grep -rlE "$pattern" src | sort)
headers=()
sources=()
for f in "${matched[@]}"; do
  case "$f" in
  *.cpp) sources+=("$f") ;;
  *) headers+=("$f") ;;
  esac
done
seen=" ${headers[*]} "
while [ ${#headers[@]} -gt 0 ]; do
  next=()
  for h in "${headers[@]}"; do
    name=${h#src/}
    while IFS= read -r user; do
      [ -n "$user" ] || continue
      case "$seen" in *" $user "*) continue ;; esac
      seen+="$user "
      case "$user" in
      *.cpp) sources+=("$user") ;;
      *) next+=("$user") ;;
      esac
    done < <(grep -rlF "#include \"$name\"" src | sort)
  done
  headers=(${next[@]+"${next[@]}"})
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)

# Only what breaks the build of these files is asked for: clang's errors, and its warning for a
# pragma it does not know (a GCC target pragma it would skip). -O0 is enough, since clang refuses
# an intrinsic outside a function built for its instruction set at any level.
read -r -a packages <<<"$(pkg-config --cflags sdl2 lua5.1 openal)"
flags=(-std=c++20 -O0 -Werror=unknown-pragmas -Isrc "${packages[@]}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
compile() {
  if ! "$cxx" "${flags[@]}" -c "$1" -o "$out/$(echo "$1" | tr / _).o"; then
    echo "check-simd-clang: $1 does not compile with clang" >&2
    return 255
  fi
}
export -f compile
export cxx out
export flags_text="${flags[*]}"
echo "check-simd-clang: ${#sources[@]} sources with $("$cxx" --version | head -n 1)"
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 1 bash -c 'read -r -a flags <<<"$flags_text"; compile "$0"'
echo "check-simd-clang: all compile"
