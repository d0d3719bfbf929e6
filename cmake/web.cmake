# The game for a web page (make web): strata.js, a module the page starts
# afresh for every game (createStrata), the WebAssembly inside it.
#
# Asyncify lets the frame loop's sleeps and the waits for a key yield to the
# browser; the page's waits are among the imports that may suspend.
set(STRATA_WEB_ASYNCIFY -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['strata_page_wait','strata_page_until_shown']")
# The game reaches its waits through direct calls only, so no indirect call
# is instrumented: the frame's work runs at nearly full speed.
set(STRATA_WEB_GAME_ASYNCIFY ${STRATA_WEB_ASYNCIFY} -sASYNCIFY_IGNORE_INDIRECT=1)
set_target_properties(strata PROPERTIES SUFFIX ".js")
target_link_options(strata PRIVATE ${STRATA_WEB_GAME_ASYNCIFY}
  -sMODULARIZE=1 -sEXPORT_NAME=createStrata -sENVIRONMENT=web
  -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  "-sINCOMING_MODULE_JS_API=['print','printErr','stdin','onExit','onAbort']"
  --closure=0)

# Every other program (the tests, the measurements) runs under Node, with
# Asyncify too, since tests sleep through the same backend. The WebAssembly
# travels inside the script: this Emscripten fetches a separate file with the
# global fetch of today's Node, which cannot read a path.
add_link_options(${STRATA_WEB_ASYNCIFY} -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node)
