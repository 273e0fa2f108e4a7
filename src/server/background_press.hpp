// Where replies made in pieces are made: two threads of the lowest priority. A piece of
// a big download is made while the connection's own thread waits, so twenty slow
// downloads never take a core from the replies the console is waiting for.
#pragma once

#include <functional>

namespace vorn {

// Runs `work` on one of the press's threads and returns once it has run; an exception
// it throws is thrown here. The threads start with the first call and live as long
// as the program.
void run_in_background_press(const std::function<void()>& work);

}  // namespace vorn
