#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// A file written on a thread of its own, so that its owner (the GUI thread)
// never waits on the disk: write() hands the bytes on and returns at once,
// and commit() makes the file replace its target (as QSaveFile does: the
// target stays as it was until every byte is synced) without blocking.
//
// bytesToWrite() is what is handed on and not written yet, and
// bytesWritten() is emitted as the thread writes it, so a writer can hold
// back while the disk lags behind. A write that fails makes the next
// write() fail; commit() then says so.
class BackgroundSaveFile : public QIODevice
{
    Q_OBJECT

public:
    using Job = std::function<void()>;

    explicit BackgroundSaveFile(const QString& path, QObject* parent = nullptr);
    // Throws away what was not committed. Waits for the write the thread is
    // in (one piece at most) to end.
    ~BackgroundSaveFile() override;

    // WriteOnly only; false when the file cannot be made.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    qint64 bytesToWrite() const override;

    // Ends the writing: the file replaces the target once everything handed
    // on is written and synced. before and after run on the writing thread
    // on either side of the replacement (for files that go with it);
    // committed() tells the end. Nothing can be written after it.
    void commit(Job before = {}, Job after = {});
    // Throws the file away; the target stays as it was.
    void cancelWriting();

Q_SIGNALS:
    void committed(bool ok, const QString& errorText);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    struct Shared;
    void run();
    // Tells the thread to throw the file away (it need not have started).
    void askToCancel();

    QString m_path;
    std::shared_ptr<Shared> m_shared;
};
