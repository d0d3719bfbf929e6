# Sourced by the web scripts. Debian's Emscripten finds its acorn among
# Debian's Node modules, which a Node from elsewhere does not search.
NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export NODE_PATH
# The programs built for Node run under this Node: Emscripten's own choice
# adds --experimental-wasm-threads, an option Node 20 refuses.
NODE=$(command -v node)
