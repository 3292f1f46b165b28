#pragma once

#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include <QObject>
#include <memory>

namespace talvorin::testsupport {

// The set-up every end-to-end test program shares: one local speech service
// for the whole program, and a fresh working directory with an empty request
// log for every test function. A test class derives from it; Qt Test calls
// these set-up slots by name, and a class that needs more redefines one and
// calls it first.
class ServiceTestCase : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<SpeechdFixture> service_;
    std::unique_ptr<WorkDir> work_;
};

} // namespace talvorin::testsupport
