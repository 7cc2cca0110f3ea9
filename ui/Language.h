// The interface's language: English (the texts of the sources) or Bulgarian, from the translation
// catalogue built into the program, with Qt's own texts (standard buttons, file dialogs) in the same
// language where Qt's catalogue for it is installed.
#pragma once

#include <QString>

enum ELanguage { LANGUAGE_SYSTEM, LANGUAGE_ENGLISH, LANGUAGE_BULGARIAN };

// The language the interface shows for a choice: the locale's when the choice is LANGUAGE_SYSTEM
// (Bulgarian for a Bulgarian locale, English for any other).
ELanguage EffectiveLanguage(ELanguage nChoice);

// Installs the catalogue for the choice, and the hook through which the core layers translate their texts.
// Windows built afterwards show the language; those already built keep theirs.
void InstallLanguage(ELanguage nChoice);

// The language that InstallLanguage last put in place (English before any).
ELanguage InstalledLanguage();

// The names kept in the settings file: "system", "en", "bg".
QString LanguageName(ELanguage nLanguage);
