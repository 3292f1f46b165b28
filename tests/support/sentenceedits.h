#pragma once

#include "jobs/synthesis.h"
#include "tts/servicetext.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::testsupport {

// How a save of a single text cuts it: JD's chunks and divisors.
extern const jobs::ChunkRule kSaveChunkRule;

// The requests of each chunk of the text, as a save of it sends them to JD,
// knowing the requests `known` (none on a first save).
QList<QStringList> saveRequestsOf(const QString &text, const tts::KnownRequest &known);

// A sentence edited one way: "longer" by a clause, "shorter" by half, or
// (any other) one character changed; its end mark and line break stay.
QString editedSentence(const QString &sentence, const QString &how);

} // namespace talvorin::testsupport
