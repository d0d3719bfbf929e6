# Sourced by the web scripts. Debian's Emscripten finds its acorn among
# Debian's Node modules, which a Node from elsewhere does not search.
NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export NODE_PATH
