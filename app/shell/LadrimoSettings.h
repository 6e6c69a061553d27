// The maker's addresses and the program's fixed names, kept in one place (the Windows design
// leaves the addresses to the implementer).
#pragma once

namespace ladrimo {

constexpr const char* kProgramName = "Ladrimo";
constexpr const char* kMakerName = "Tavrel Software";
constexpr const char* kMakerWebAddress = "www.tavrel.example";
constexpr const char* kMakerWebLink = "https://www.tavrel.example";
constexpr const char* kSupportMailAddress = "support@tavrel.example";

// The visual style when none is stored (Office 2007, black).
constexpr int kDefaultApplicationLook = 216;

}  // namespace ladrimo
