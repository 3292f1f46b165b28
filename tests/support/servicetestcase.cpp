/*
 * Keeps one speech service for the whole program, while each test function gets its own working
 * directory and an emptied log.
 */
#include "support/servicetestcase.h"

#include <QtTest>

namespace talvorin::testsupport {

void ServiceTestCase::initTestCase() {
    service_ = std::make_unique<SpeechdFixture>();
    QVERIFY(service_->isRunning());
}

void ServiceTestCase::init() {
    work_ = std::make_unique<WorkDir>();
    service_->clearLog();
}

void ServiceTestCase::cleanup() {
    work_.reset();
}

} // namespace talvorin::testsupport
