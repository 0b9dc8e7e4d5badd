# Sourced by the build scripts: compiles through ccache when it is installed,
# so that a second build of the same sources (another build type's shared
# objects aside, a fresh checkout of the same commit, a branch switched back)
# takes cached objects instead of compiling again. Objects are shared between
# checkouts in different folders: paths are taken relative to the checkout and
# the compiler's working folder is left out of the key (the debug information
# of a shared object then names the folder it was first built in).
# ZIGGURAT_CCACHE=0 turns it off.
if [ "${ZIGGURAT_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
  export CCACHE_NOHASHDIR=1
fi
