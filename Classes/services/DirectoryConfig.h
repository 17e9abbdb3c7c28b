// Where the directory service lives and how the program introduces itself to
// it: the three host addresses, the application id and key, an optional extra
// CA file, the request time-out, and the device facts that go into queries.
//
// The settings come from a key=value file, "directory.conf" in the program's
// config folder (core::Paths::config()), and each may be overridden by an
// environment variable:
//
//     key          variable                  meaning
//     primary      ZB_DIRECTORY_PRIMARY      primary directory host ("https://host[:port][/base]")
//     backup       ZB_DIRECTORY_BACKUP       backup directory host
//     log          ZB_DIRECTORY_LOG          log host (usage logs, push tokens)
//     app_id       ZB_DIRECTORY_APP_ID       application id ("2" when unset)
//     app_key      ZB_DIRECTORY_APP_KEY      application key (empty when unset)
//     ca_file      ZB_DIRECTORY_CA_FILE      a PEM file of extra CAs to trust (tests, demo)
//     timeout      ZB_DIRECTORY_TIMEOUT      request time-out in seconds (30 when unset)
//
// ZB_DIRECTORY_CONF names another file to read instead of the default one.
// Lines are "key = value"; blank lines and lines starting with '#' are skipped;
// unknown keys are ignored. Host addresses lose their trailing slashes; an
// address that is not an absolute http(s) URL is dropped (the host counts as
// not configured) with one warning on standard error that names the key only.
//
// No host and no key is built in: an unconfigured host makes the calls that
// use it answer nothing. The application key is a secret: it is never printed,
// logged or shown (describe() writes "(set)" for it).
#pragma once

#include <string>
#include <string_view>

struct DirectoryConfig {
    std::string primaryHost;  // no trailing slash; empty = not configured
    std::string backupHost;
    std::string logHost;
    std::string appID = "2";
    std::string appKey;  // secret
    std::string caFile;  // extra CAs to trust besides the system's; empty = none
    double timeoutSeconds = 30.0;
    // The device's model name sent as device_type ("iPhone" or "iPad"); the
    // shell sets it from the window it starts with.
    std::string deviceModel = "iPhone";
    // The program's version that the version check sends.
    std::string appVersion = "1.0";

    // Parses the text of a configuration file over the defaults above.
    // `warnings` (when given) receives one line per dropped value.
    static DirectoryConfig parse(std::string_view text, std::string* warnings = nullptr);
    // Applies the ZB_DIRECTORY_* environment variables that are set.
    void applyEnvironment(std::string* warnings = nullptr);
    // The configuration file path: $ZB_DIRECTORY_CONF, else
    // <config folder>/directory.conf.
    static std::string filePath();
    // The file (when it exists) and then the environment.
    static DirectoryConfig load();

    // The program's configuration: loaded at first use (warnings go to standard
    // error once), replaceable by the shell or by tests. Any thread.
    static DirectoryConfig current();
    static void setCurrent(const DirectoryConfig& config);
    // Loads again from the file and the environment.
    static void reload();

    // A one-line summary without the key's value, for diagnostics.
    std::string describe() const;

    // The normalised host address ("" when it is not an absolute http(s) URL).
    static std::string normalizeHost(std::string_view address);

    // The device identifier: a random UUID made at the first start and kept in
    // the data folder ("<data>/device-id", private). Never a hardware id. When
    // the file cannot be written the identifier lives for this run only. A
    // file that does not hold an identifier is replaced by a new one. Any
    // thread; the value is read once per data folder.
    static std::string deviceIdentifier();
};
