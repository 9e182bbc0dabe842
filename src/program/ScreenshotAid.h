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
//   window a second later instead;
// - with TIANBIAO_SCREENSHOT_MODE=all, TIANBIAO_SCREENSHOT names a folder:
//   the sign-in window, the back office and each window it opens, the main
//   window in its three modes with the query panel, and each window of the
//   main window's menus are saved there one after the other as
//   <name>-<TIANBIAO_SCREENSHOT_TAG>.png (tag "96" when unset); then the
//   program ends. The pre-filled demo account must still open the back
//   office (the default settings).
// Does nothing when neither variable is set.
void startScreenshotAid(Program &program);

} // namespace program
