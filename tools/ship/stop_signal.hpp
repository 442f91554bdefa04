// errorlog ship: SIGTERM and SIGINT asking the sender to stop once its
// transaction is done.
#pragma once

namespace errorlog::tool::ship {

// From now on SIGTERM and SIGINT only set the flag stopAsked() reads.
void catchStopSignals();
bool stopAsked();

}  // namespace errorlog::tool::ship
