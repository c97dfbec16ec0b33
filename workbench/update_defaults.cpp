#include "update_defaults.h"

#include "domain/updateconfig.h"

// Set at build time (QUILLON_UPDATE_CHECK_URL, QUILLON_DOWNLOAD_PAGE_URL in CMake).
#ifndef QUILLON_UPDATE_CHECK_URL
#error "QUILLON_UPDATE_CHECK_URL is not set"
#endif
#ifndef QUILLON_DOWNLOAD_PAGE_URL
#error "QUILLON_DOWNLOAD_PAGE_URL is not set"
#endif

void InstallUpdateDefaults()
{
    UpdateDefaults d;
    d.UpdateCheckUrl = QStringLiteral(QUILLON_UPDATE_CHECK_URL);
    d.DownloadPageUrl = QStringLiteral(QUILLON_DOWNLOAD_PAGE_URL);
    // A build without a service has nothing to check at start.
    d.AutoCheckOnStartup = !d.UpdateCheckUrl.isEmpty();
    UpdateConfig::SetBuiltInDefaults(d);
}
