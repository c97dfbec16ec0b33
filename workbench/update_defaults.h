// The maker's update addresses, built into the program only (never into the library the tests link).
#pragma once

// Makes the maker's addresses and the start-up check the defaults of every UpdateConfig of this run.
void InstallUpdateDefaults();
