// Sound and video in the viewer (mode 4): a media window inside the
// viewer's client area plays the file through Qt Multimedia, with a play
// and pause button, the position bar and the position text; the length
// stands in the caption. A list of media files plays one after the other.
// A file Qt Multimedia cannot play is shown as text. Built without Qt
// Multimedia, a media file is handed to the desktop's player instead.
#include "viewer/listermedia.h"
#include "platform/core/desktop.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/startprog.h"
#include "viewer/ui/lister.h"
#include "viewer/viewersettings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

#ifdef QV_HAVE_MULTIMEDIA
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>
#endif

bool TLister::IsMediaFile() const {
    return IsListerMediaName(fileName_, ListerMciExtensions.Parts());
}

#ifdef QV_HAVE_MULTIMEDIA

// The media window: the picture of a video, the buttons and the position.
class ListerMediaWindow : public QWidget {
  public:
    explicit ListerMediaWindow(QWidget *parent) : QWidget(parent) {
        setObjectName("mediaWindow");
        setAutoFillBackground(true);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        video = new QVideoWidget(this);
        video->hide();
        box->addWidget(video, 1);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(4, 4, 4, 4);
        playPause = new QToolButton(this);
        playPause->setObjectName("mediaPlayPause");
        position = new QSlider(Qt::Horizontal, this);
        position->setObjectName("mediaPosition");
        positionText = new QLabel(this);
        positionText->setObjectName("mediaPositionText");
        row->addWidget(playPause);
        row->addWidget(position, 1);
        row->addWidget(positionText);
        box->addLayout(row);
        player = new QMediaPlayer(this);
        audio = new QAudioOutput(this);
        player->setAudioOutput(audio);
        player->setVideoOutput(video);
    }
    QVideoWidget *video;
    QToolButton *playPause;
    QSlider *position;
    QLabel *positionText;
    QMediaPlayer *player;
    QAudioOutput *audio;
};

bool TLister::StartMedia() {
    std::string linux;
    if (!FsToLinux(fullName_, linux))
        return false;
    if (mediaWindow_ == nullptr) {
        mediaWindow_ = new ListerMediaWindow(Area()->viewport());
        ListerMediaWindow *m = mediaWindow_;
        connect(m->playPause, &QToolButton::clicked, this, [m] {
            if (m->player->playbackState() == QMediaPlayer::PlayingState)
                m->player->pause();
            else
                m->player->play();
        });
        connect(m->player, &QMediaPlayer::playbackStateChanged, this,
                [m](QMediaPlayer::PlaybackState state) {
                    m->playPause->setIcon(QApplication::style()->standardIcon(
                        state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                            : QStyle::SP_MediaPlay));
                });
        connect(m->position, &QSlider::sliderMoved, m->player, &QMediaPlayer::setPosition);
        connect(m->player, &QMediaPlayer::durationChanged, this, [this, m](qint64 length) {
            m->position->setRange(0, int(std::min<qint64>(length, INT_MAX)));
            mediaLengthText_ = length > 0 ? FormatDuration(length) : std::string();
            SetCaption();
        });
        connect(m->player, &QMediaPlayer::positionChanged, this, [m](qint64 at) {
            if (!m->position->isSliderDown())
                m->position->setValue(int(std::min<qint64>(at, INT_MAX)));
            m->positionText->setText(QString::fromStdString(FormatDuration(at)));
        });
        connect(m->player, &QMediaPlayer::hasVideoChanged, this, [this, m](bool video) {
            m->video->setVisible(video);
            PlaceMedia();
        });
        connect(m->player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::InvalidMedia)
                        MediaFailed();
                    else if (status == QMediaPlayer::EndOfMedia && cursor_ != 0)
                        // More names follow: the next one plays.
                        QTimer::singleShot(0, this, [this] { FileNextFileClick(); });
                });
        connect(m->player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                MediaFailed();
        });
    }
    mediaLengthText_.clear();
    mediaWindow_->positionText->setText(QString::fromStdString(FormatDuration(0)));
    mediaWindow_->position->setValue(0);
    mediaWindow_->video->hide();
    mediaWindow_->player->setSource(QUrl::fromLocalFile(QString::fromStdString(linux)));
    mediaWindow_->player->play();
    mediaWindow_->show();
    PlaceMedia();
    return true;
}

void TLister::PlaceMedia() {
    if (mediaWindow_ == nullptr)
        return;
    const QSize area = Area()->viewport()->size();
    const int height = mediaWindow_->video->isVisible()
                           ? area.height()
                           : mediaWindow_->layout()->sizeHint().height();
    mediaWindow_->setGeometry(0, 0, area.width(), std::min(area.height(), height));
}

void TLister::CloseMedia() {
    if (mediaWindow_ == nullptr)
        return;
    ListerMediaWindow *m = mediaWindow_;
    mediaWindow_ = nullptr;
    m->player->stop();
    m->hide();
    m->deleteLater();
    mediaLengthText_.clear();
}

bool TLister::MediaShown() const {
    return mediaWindow_ != nullptr;
}

QString TLister::MediaPositionText() const {
    return mediaWindow_ != nullptr ? mediaWindow_->positionText->text() : QString();
}

bool TLister::MediaPlaying() const {
    return mediaWindow_ != nullptr &&
           mediaWindow_->player->playbackState() == QMediaPlayer::PlayingState;
}

void TLister::MediaFailed() {
    if (mediaWindow_ == nullptr)
        return;
    // Not playable: the file is shown as text.
    QTimer::singleShot(0, this, [this] {
        if (mediaWindow_ == nullptr)
            return;
        CloseMedia();
        mediaOff_ = true;
        ListerLoad(false);
        mediaOff_ = false;
        if (core_.mode != ModePicture)
            OnSize();
        Area()->viewport()->update();
    });
}

#else // no Qt Multimedia: the desktop's player

class ListerMediaWindow {};

bool TLister::StartMedia() {
    std::string linux;
    if (isChild_ || !FsToLinux(fullName_, linux))
        return false; // the quick view starts no players
    OpenWithDesktop(linux);
    return false;
}

void TLister::PlaceMedia() {}
void TLister::CloseMedia() {}
bool TLister::MediaShown() const {
    return false;
}
QString TLister::MediaPositionText() const {
    return {};
}
bool TLister::MediaPlaying() const {
    return false;
}
void TLister::MediaFailed() {}

#endif

// A picture Qt cannot read is handed to the outside image viewer
// ([Lister] IViewPath) when [Lister] IView says so: a top-level viewer
// starts it on the file, which the viewer meanwhile shows as text.
bool TLister::ShowInOutsideViewer(std::string_view head) {
    if (isChild_ || !ListerIView.Read() || !IsOutsidePictureName(fileName_) ||
        !LooksLikeImage(head, fileName_))
        return false;
    std::string linux;
    const std::string program = ListerIViewPath.Read();
    if (program.empty() || !FsToLinux(fullName_, linux))
        return false;
    ProgramHandle handle = 0;
    const int result =
        StartProgram(Handle(), nullptr, program, {linux}, "", SW_SHOWNORMAL, false, handle);
    if (result <= 32)
        return false;
    std::string leaf = program.substr(program.find_last_of('/') + 1);
    leaf = leaf.substr(0, leaf.rfind('.'));
    imageViewerName_ = leaf.empty() ? program : leaf;
    inOutsideViewer_ = true;
    return true;
}
