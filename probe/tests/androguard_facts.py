#!/usr/bin/python3
"""Prints, with androguard, the raw facts behind a package's label and icon: for each of the application's
label and icon attributes, the attribute as androguard reads it, then each variant of the resource it
references as "<id> <value>", in table order."""
import logging
import sys

logging.disable(logging.CRITICAL)
from androguard.core.bytecodes import apk  # noqa: E402

package = apk.APK(sys.argv[1])
table = package.get_android_resources()
for attribute in ("label", "icon"):
    value = package.get_attribute_value("application", attribute)
    print("%s %s" % (attribute, value))
    if value and value.startswith("@"):
        rid = int(value[1:], 16)
        for _config, text in table.get_resolved_res_configs(rid):
            print("0x%08x %s" % (rid, text))
