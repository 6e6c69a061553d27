// The maker's addresses that the viewer shows (title, About box, crash reports).
#pragma once

constexpr const char* kProgramName = "Ismera";
constexpr const char* kMakerWebAddress = "www.tavrel-software.example";
constexpr const char* kMakerMailAddress = "support@tavrel-software.example";
