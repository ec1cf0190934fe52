#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

namespace ostra::ui {

// The running program's end of the per-user local socket: takes the messages of later starts
// and of ostra-cli, and answers every complete message with 1.
class InstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit InstanceServer(QObject* parent = nullptr);

    // Listens at the path, replacing a socket that a crashed program left there. The caller
    // has made sure that nothing listens there any more.
    bool Listen(const QString& path, QString& error);

  signals:
    void MessageReceived(uint32_t kind, const std::string& text);

  private:
    void Accept();

    QLocalServer server_;
};

}  // namespace ostra::ui
