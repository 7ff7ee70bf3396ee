// SIGUSR1 during `bkr98 term` asks for a picture of the machine's screen,
// as a screenshot key would, from outside (kill -USR1).
#pragma once

namespace cli {

void InstallPictureSignal();
// How many pictures were asked for so far.
int PictureRequests();

}  // namespace cli
