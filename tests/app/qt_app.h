// One QApplication for a test program, created before the first test. The
// settings (and whatever Qt's file dialog keeps) go to a temporary folder,
// never to the user's own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace fr::test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    settings_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(settings_->isValid());
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, settings_->path());
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    settings_.reset();
  }
  // Where the settings of this test program live.
  static QString SettingsFolder() { return instance_ ? instance_->settings_->path() : QString(); }

  QtEnvironment() { instance_ = this; }

 private:
  static inline QtEnvironment* instance_ = nullptr;
  std::unique_ptr<QTemporaryDir> settings_;
  std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace fr::test
