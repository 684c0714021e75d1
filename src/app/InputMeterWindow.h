// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// View > Input Meter: a small window that reads the chosen input (Options > Input Device) while
// it is shown, and gives the level, frequency and THD+N (20 Hz .. 20 kHz) of the steady tone
// arriving on one of its channels, four times a second (analyse/LiveToneMeter.h). Played into a
// loopback (a sound server's monitor of the output), it reads what the window plays.
//
// The input is opened off the window's thread (a sound server may take a while to answer); the
// reading is done on it, from a timer that takes what the input has captured and never waits
// on the device. No input, an input refused or one gone while reading are said in words in the
// window, and no figure is shown; playing goes on regardless.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;

namespace tessimar::audio {
class SoundInput;
}
namespace tessimar::analyse {
class LiveToneMeter;
struct LiveToneReading;
}  // namespace tessimar::analyse

namespace tessimar::app {

class InputMeterWindow : public QWidget {
  Q_OBJECT

 public:
  // What to read: the input's id as SoundInput::Open takes it ("" the default input), its
  // name as the menu shows it (empty: the default) and the rate (the output format's, so that a
  // monitor of the output is read as it plays).
  struct Input {
    std::string id;
    QString name;
    int32_t rate = 44100;
  };
  using InputSource = std::function<Input()>;

  // The window is a top-level window (parent only owns it).
  explicit InputMeterWindow(InputSource source, QWidget* parent = nullptr);
  ~InputMeterWindow() override;

  // Opens the input again (another input chosen, another rate) when the window is shown.
  void Reopen();
  // One reading: what the input captured since the last, and the meter's figures shown. The
  // timer calls it four times a second; tests may call it directly.
  void Tick();
  // The input is open and being read.
  bool reading() const { return input_ != nullptr; }

  static constexpr int kReadingsPerSecond = 4;

 signals:
  // The state line changed (a reading, a refusal, an input gone): its new text.
  void stateShown(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Open();
  void Close();
  // The open made off the window's thread has ended: code a multimedia result code.
  void Opened(uint64_t generation, std::shared_ptr<audio::SoundInput> input, uint32_t code,
              const QString& detail);
  void ShowState(const QString& text);
  void ShowFigures(const analyse::LiveToneReading* reading);

  InputSource source_;
  Input opened_;               // what the latest Open asked for
  std::thread opener_;         // the latest open, joined before the next one
  bool opening_ = false;       // an open is under way
  bool reopenWanted_ = false;  // asked again while an open was under way
  uint64_t generation_ = 0;    // counts the opens: a result of an older one is dropped
  std::shared_ptr<audio::SoundInput>
      input_;  // shared with the open that made it, until handed over
  std::unique_ptr<analyse::LiveToneMeter> meter_;
  std::vector<float> captured_;  // one timer period of input and more, made at each open
  int64_t overruns_ = 0;         // the input's lost frames at the latest reading
  QTimer* timer_ = nullptr;
  QLabel* lblMeterInput = nullptr;
  QLabel* lblMeterLevel = nullptr;
  QLabel* lblMeterFrequency = nullptr;
  QLabel* lblMeterThdn = nullptr;
  QLabel* lblMeterState = nullptr;
  QComboBox* cmbMeterChannel = nullptr;
};

}  // namespace tessimar::app
