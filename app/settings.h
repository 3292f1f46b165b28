#pragma once

#include "servicesettings.h"

#include <QString>
#include <QStringList>

struct AppSettings {
    ServiceSettings services;
    QString moreSoftwareUrl;
    // Names of the required settings that have no value (never their values).
    QStringList missing;
    // What start-up did to or could not do with the settings file, for the
    // status bar.
    QStringList notices;
};

// The INI file: $TALVORIN_CONFIG, or talvorin/talvorin.ini in the user's
// configuration folder.
QString settingsFilePath();
// Reads the INI file once; every key can be overridden by the environment
// variable TALVORIN_<KEY> (upper case). A missing file is created, readable by
// its owner only, with every key present and empty; an existing one that
// others may read is restricted to its owner.
AppSettings loadSettings();
