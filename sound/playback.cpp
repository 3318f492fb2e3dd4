#include "kelvane.h"

namespace kelvane {

void Kelvane::PlaySound(std::int32_t, std::int32_t) {}
void Kelvane::PlayFile(const std::string&) {}

}  // namespace kelvane
