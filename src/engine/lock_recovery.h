// Waits while a business database has a rollback journal; after the limit,
// replaces the file by a copy of itself. Reports nothing.
#pragma once

#include <functional>
#include <string>

namespace tavimo {

void DBlockCheck(const std::string& DBname);
// `pause` stands for the one-second pause (tests shorten it).
void DBlockCheck(const std::string& DBname, const std::function<void()>& pause);

}  // namespace tavimo
