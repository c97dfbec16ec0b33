#pragma once

// How long a test waits for an event before it fails: generous, so that a loaded machine (a sanitizer build, every
// core busy) fails no test whose event merely comes late. The waits end as soon as the event comes.
inline constexpr int eventWaitMs = 60000;
