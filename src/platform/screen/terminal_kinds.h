// Terminal kinds: which of the encoder's ways a terminal can be trusted with, told by the environment it sets.
#pragma once

#include "platform/screen/screen_encoder.h"

namespace platform {

// The same options with what TERM, TMUX and STY tell of the terminal: whether
// its fills take the current background, and whether it is tmux or screen.
EncoderOptions withTerminalKind(EncoderOptions options, const char* term, const char* tmux, const char* sty);

}  // namespace platform
