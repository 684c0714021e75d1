// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals that end a session or a terminal (SIGTERM from a logout or `kill`, SIGHUP when the
// terminal goes, SIGINT from Ctrl+C), turned into a Qt signal on the GUI thread, so the window
// can end as its Exit does (output stopped, settings saved, status 0) instead of dying with its
// changes unsaved. The handler only writes the signal's number into a socket pair (async-signal
// safe); a QSocketNotifier reads it on the event loop. One watcher at a time per process; the
// previous dispositions come back when it is destroyed.
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace tessimar::app {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the socket pair or a handler could not be set up (the defaults then stay).
  bool watching() const { return watching_; }

 signals:
  // On the GUI thread, once for each signal that arrived.
  void Received(int signalNumber);

 private:
  void Drain();

  bool watching_ = false;
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[3] = {};
};

}  // namespace tessimar::app
