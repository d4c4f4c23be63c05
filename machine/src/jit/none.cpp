// Hosts without a translator run everything on the interpreter.
#include "translator.h"

namespace thrice::jit {

bool translator_built() { return false; }

std::unique_ptr<Translator> make_translator(Machine&) { return nullptr; }

}  // namespace thrice::jit
