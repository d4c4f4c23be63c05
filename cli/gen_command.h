// `thrice gen`: writes a seeded random MIPS-I program for lock-stepping.
#pragma once

namespace CLI {
class App;
}

namespace thrice {

void add_gen_command(CLI::App& app, int& status);

}  // namespace thrice
