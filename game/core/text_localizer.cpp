/*
 * Asks the platform for its language; everything but Japanese counts as English.
 */
#include "game/core/text_localizer.h"

#include "engine/platform/platform.h"

bool TextLocalizer::IsJapanese() { return bw::Platform::systemLanguage() == bw::Language::Japanese; }
