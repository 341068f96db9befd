/*
 * Keeps one replaceable function pointer that supplies reset seeds; it is never null, so
 * currentSeed calls it unchecked.
 */
#include "game/seed_source.h"

#include <ctime>

namespace {
SeedSource installedSource = &calendarSeconds;
}

uint32_t calendarSeconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void setSeedSource(SeedSource source) {
    installedSource = source != nullptr ? source : &calendarSeconds;
}

uint32_t currentSeed() {
    return installedSource();
}
