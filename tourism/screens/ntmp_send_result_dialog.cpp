#include "tourism/screens/ntmp_send_result_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/screens/upload_colours.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {



NtmpSendResultDialog::NtmpSendResultDialog(const NtmpRunResult& result, const Rows& days, std::function<void()> openLog,
                                           QWidget* parent)
    : QDialog(parent), openLog_(std::move(openLog)) {
    setObjectName(QStringLiteral("NtmpSendResultDialog"));
    setModal(true);
    setWindowTitle(trq("نتيجة الإرسال لوزارة السياحة"));
    setFixedWidth(760);
    auto* column = new QVBoxLayout(this);
    auto* inner = new QWidget;
    auto* body = new QVBoxLayout(inner);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);

    auto* headline = new QLabel(qs(ntmpSendHeadline(result, [](const std::string& t) { return tesvar::tr(t); })));
    headline->setObjectName(QStringLiteral("headline"));
    headline->setWordWrap(true);
    headline->setStyleSheet(QStringLiteral("font-weight:700;font-size:14pt;color:%1;")
                                .arg((ntmpSendHeadlineGreen(result) ? kToastSuccessColor : kToastErrorColor).name()));
    body->addWidget(headline);

    if (!days.empty()) {
        const bool english = QApplication::layoutDirection() == Qt::LeftToRight;
        std::vector<std::vector<QWidget*>> rows;
        for (const Row& r : days) {
            const std::string status = r.text("status");
            auto* label = uploadCell(trq(ntmpStatusLabel(status)),
                               QStringLiteral("font-weight:700;color:%1;").arg(uploadToneColour(ntmpStatusTone(status)).name()));
            label->setObjectName(QStringLiteral("status-%1").arg(qs(r.text("doc_date"))));
            const std::string reason = status == "sent" ? r.text("request_id") : r.text("hold_reason");
            auto* why = uploadCell(qs(english && status != "sent" ? translateToEnglish(reason) : reason),
                             QStringLiteral("font-size:12px;"));
            why->setWordWrap(true);
            rows.push_back({uploadCell(qs(r.text("doc_date")), QStringLiteral("font-weight:600;")), label,
                            uploadCell(QString::number(r.integer("lines"))), uploadCell(qs(formatAmount(r["total_debit"]))),
                            why});
        }
        auto* table = new SimpleTable({"اليوم", "الحال", "السطور", "مدين", "رقم الطلب عند الوزارة / السبب"},
                                      std::move(rows), kUploadAccent, {}, {95, 105, 60, 100, 350});
        table->setObjectName(QStringLiteral("days"));
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setFixedHeight(60 + 34 * static_cast<int>(days.size()));
        body->addWidget(table);
    }
    if (result.sent > 0) {
        auto* hint = new HintNote("تظهر الدفعات المقبولة في بوابة المطوّرين ← إحصاءات الإرسال: أوّل دفعة تُرسل "
                                  "تجربةً تحت «الإرسالات التجريبية»، وما بعدها تحت «الإرسالات».",
                                  Tone::info);
        hint->setObjectName(QStringLiteral("hint"));
        body->addWidget(hint);
    }
    body->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    scroll->setMinimumHeight(std::min(560, 200 + 34 * static_cast<int>(days.size())));
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (openLog_) {
        auto* log = new QPushButton(trq("سجلّ الرفع"), this);
        log->setObjectName(QStringLiteral("log"));
        connect(log, &QPushButton::clicked, this, [this] {
            auto action = openLog_;
            accept();
            // The log opens once the dialog is gone.
            QTimer::singleShot(0, qApp, [action] { action(); });
        });
        buttons->addWidget(log);
    }
    auto* done = new QPushButton(trq("تم"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    done->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;padding:6px 18px;border-radius:6px;}")
                            .arg(kUploadAccent.name()));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

}  // namespace tesvar
