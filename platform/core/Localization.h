// Localised texts.
//
// Translations are gettext catalogs: resources/locale/<lang>/LC_MESSAGES/<table>.po,
// compiled by msgfmt at build time into <localizationDirectory()>/<lang>/
// LC_MESSAGES/<table>.mo. The application's table is keyed by the English text;
// the toolkit's by its keys. A key without a translation gives the key itself.
//
// The language comes from the environment as gettext reads it (LANGUAGE, else
// the first of LC_ALL, LC_MESSAGES, LANG), but does not depend on that locale
// being installed, nor on the process locale: catalogs are read here, not
// through the C library's gettext. For each preferred language, "de_DE" then
// "de" are tried; a language of English ("en", "C", "POSIX") ends the search
// with the key when no English catalog has it, as the keys are English.
//
// All functions are safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::string_view kApplicationTable = "zubrik";
inline constexpr std::string_view kToolkitTable = "kxkit";

// The translation of `key` in `table`, or the key.
std::string localized(std::string_view table, std::string_view key);
// The application's text for an English text; the text itself while
// "display in English" is on.
std::string localizedText(std::string_view english);
// The toolkit's text for a key (not affected by "display in English").
std::string toolkitText(std::string_view key);

// The process-wide "display in English" switch (off at start).
void setDisplayInEnglish(bool on);
bool displayInEnglish();

// The user's languages, most preferred first, as "de_DE" or "pt" (codesets
// dropped, '-' written as '_'); ["en"] when the environment names none or only
// the C locale.
std::vector<std::string> preferredLanguages();

// Where compiled catalogs are looked up (the build's locale folder by default).
void setLocalizationDirectory(std::string dir);
std::string localizationDirectory();
// Reads the environment again and forgets loaded catalogs.
void reloadLocalization();

}  // namespace core
