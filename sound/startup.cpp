#include "kelvane.h"

namespace kelvane {

Kelvane::Kelvane(Services services, std::vector<std::string> args)
    : Card(services.Ports, Speed), os_(services), args_(std::move(args)) {}

int Kelvane::Run() { return 0; }
void Kelvane::FindProgDir() {}
void Kelvane::IdentifyWad() {}

}  // namespace kelvane
