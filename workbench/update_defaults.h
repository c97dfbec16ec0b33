// The maker's update addresses, built into the program only (never into the library the tests link).
#pragma once

// Makes the maker's addresses (set at build time) the defaults of every UpdateConfig of this run, with the start-up
// check on when the build names a service.
void InstallUpdateDefaults();
