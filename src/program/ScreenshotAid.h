#pragma once

namespace program {

class Program;

// Developer aid for documentation and visual checks, driven by the
// environment:
// - TIANBIAO_SCREENSHOT=file.png saves the start-up window 1.5 s after start
//   and ends the program;
// - with TIANBIAO_SCREENSHOT_MODE=lookreport2, lookdata2 or managedata it
//   signs in with the pre-filled demo account, switches to that view mode,
//   opens the first report or data table of the tree and saves the main
//   window a second later instead.
// Does nothing when neither variable is set.
void startScreenshotAid(Program &program);

} // namespace program
