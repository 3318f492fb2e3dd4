#include "kelvane.h"

namespace kelvane {

void Kelvane::DrawStaticScreen() {}
void Kelvane::DrawSoundFrame(int) {}
void Kelvane::DrawFileFrame(int) {}
void Kelvane::DrawSoundRows() {}
void Kelvane::DrawFileRows() {}

}  // namespace kelvane
