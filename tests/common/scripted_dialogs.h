#pragma once
// A Dialogs implementation for tests: records every box and dialog the window asks for
// and answers from queues (or with the box's default button when nothing is queued).
#include <QDialog>
#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

#include "ui/dialogs.h"

namespace terravant::test {

class ScriptedDialogs : public ui::Dialogs {
public:
    struct FileRequest {
        QString kind;  // "open", "save", "directory"
        QString title;
        QString dir;
        QString filter;
    };

    ScriptedDialogs() { ui::set_dialogs(this); }
    ~ScriptedDialogs() override { ui::set_dialogs(nullptr); }

    QList<ui::MessageSpec> messages;        // every message box, in order
    QList<QVariantMap> errors;              // every styled error dialog
    QList<FileRequest> file_requests;
    QStringList dialog_titles;              // window titles of dialogs run through exec()

    QQueue<QMessageBox::StandardButton> answers;  // next answers to message boxes
    QQueue<QString> file_answers;                 // next chosen paths ("" = cancelled)
    // Called with each dialog run through exec(); returns its result code.
    std::function<int(QDialog&)> on_exec = [](QDialog&) { return int(QDialog::Rejected); };

    QMessageBox::StandardButton message(QWidget*, const ui::MessageSpec& request) override {
        messages.append(request);
        if (!answers.isEmpty()) return answers.dequeue();
        return request.default_button != QMessageBox::NoButton ? request.default_button : QMessageBox::Ok;
    }
    QString open_file(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
        file_requests.append({QStringLiteral("open"), title, dir, filter});
        return file_answers.isEmpty() ? QString() : file_answers.dequeue();
    }
    QString save_file(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
        file_requests.append({QStringLiteral("save"), title, dir, filter});
        return file_answers.isEmpty() ? QString() : file_answers.dequeue();
    }
    QString existing_directory(QWidget*, const QString& title, const QString& dir) override {
        file_requests.append({QStringLiteral("directory"), title, dir, QString()});
        return file_answers.isEmpty() ? QString() : file_answers.dequeue();
    }
    int error(QWidget*, const QVariantMap& error_info) override {
        errors.append(error_info);
        return QDialog::Accepted;
    }
    int exec(QDialog& dialog) override {
        dialog_titles.append(dialog.windowTitle());
        return on_exec(dialog);
    }

    // Titles of the message boxes shown so far.
    QStringList titles() const {
        QStringList out;
        for (const auto& m : messages) out.append(m.title);
        return out;
    }
};

}  // namespace terravant::test
