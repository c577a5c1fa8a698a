/*
 * Plays the logon sounds. A .wav beside the program takes precedence. Otherwise, when program
 * sound is on, a short tone is synthesised as a 16-bit mono PCM WAV, written to the session's
 * private directory and played from there. chooseLogonSound picks the source, builtInLogonSound
 * makes the tone, BuiltInLogonSoundFile writes or reuses its file, and PlayLogonSound plays the
 * result through one shared sound effect.
 */
#include "security/ui/LogonSound.h"

#include "common/FileOperations.h"
#include "data/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <cmath>

namespace kv::security {

namespace {

constexpr int kRate = 22050;

void appendLe(QByteArray& out, quint32 value, int bytes)
{
    // Little-endian, as WAV requires: byte i holds bits 8i to 8i+7, so 16 in four bytes becomes 10
    // 00 00 00 in hex.
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

QByteArray wave(const std::vector<std::pair<double, double>>& notes, double attackDecay)
{
    QByteArray samples;
    for (const auto& [frequency, seconds] : notes) {
        // Example: 0.30 s at 22050 Hz gives 6615 samples; each note's time restarts at zero.
        const int n = static_cast<int>(seconds * kRate);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // A 10 ms linear rise (about 220 samples), then an exponential fall of attackDecay per
            // second.
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-attackDecay * t);
            const double value = envelope
                                 * (0.6 * std::sin(2 * M_PI * frequency * t)
                                    + 0.2 * std::sin(4 * M_PI * frequency * t));
            // The two partials together stay below 0.8, so the sample stays within about ±16000
            // and fits a signed 16-bit value.
            appendLe(samples, static_cast<quint16>(static_cast<qint16>(value * 20000)), 2);
        }
    }
    QByteArray out("RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus the samples.
    appendLe(out, static_cast<quint32>(36 + samples.size()), 4);
    out.append("WAVEfmt ");
    appendLe(out, 16, 4);
    appendLe(out, 1, 2);  // PCM
    appendLe(out, 1, 2);  // mono
    appendLe(out, kRate, 4);
    // The byte rate is the sample rate times 2 bytes per mono 16-bit sample; the block align below
    // is those same 2 bytes.
    appendLe(out, kRate * 2, 4);
    appendLe(out, 2, 2);
    appendLe(out, 16, 2);
    out.append("data");
    appendLe(out, static_cast<quint32>(samples.size()), 4);
    return out + samples;
}

}  // namespace

LogonSoundChoice chooseLogonSound(const QString& name, const QString& programDir, bool programSoundEnabled)
{
    const QString file = QDir(programDir).filePath(name + QStringLiteral(".wav"));
    // A file beside the program plays even when program sound is switched off.
    if (QFileInfo(file).isFile())
        return {LogonSoundChoice::Source::File, file};
    if (programSoundEnabled && !builtInLogonSound(name).isEmpty())
        return {LogonSoundChoice::Source::BuiltIn, {}};
    return {};
}

QByteArray builtInLogonSound(const QString& name)
{
    if (name == u"AccessGranted")
        return wave({{523.25, 0.30}, {659.25, 0.30}, {783.99, 0.35}}, 3.0);
    if (name == u"AccessDenied")
        return wave({{220.0, 0.40}, {164.81, 0.45}}, 2.0);
    return {};
}

QString BuiltInLogonSoundFile(const QString& name)
{
    const QByteArray wave = builtInLogonSound(name);
    const QString dir = common::PrivateDirectory();
    if (wave.isEmpty() || dir.isEmpty())
        return {};
    const QString file = dir + name + QStringLiteral(".wav");
    const QFileInfo written(file);
    // An existing file is reused only when it is a plain file, not a link, of exactly the wave's
    // size; otherwise it is written again.
    if (written.isFile() && !written.isSymLink() && written.size() == wave.size())
        return file;
    try {
        common::WriteFileReplacing(file, wave);
    } catch (const common::FileWriteError&) {
        return {};
    }
    return file;
}

void PlayLogonSound(const QString& name)
{
    const LogonSoundChoice choice = chooseLogonSound(name, QCoreApplication::applicationDirPath(),
                                                     data::SystemInfo().ProgramSoundEnabled);
    // Without an audio device there is nothing to hear: no effect is made.
    if (choice.source == LogonSoundChoice::Source::None || QMediaDevices::audioOutputs().isEmpty())
        return;
    // The effect plays from a file: the built-in wave is written to the
    // session's private directory, where no other account can swap it.
    const QString file = choice.source == LogonSoundChoice::Source::BuiltIn ? BuiltInLogonSoundFile(name) : choice.file;
    if (file.isEmpty())
        return;
    // One effect serves the whole process; it is parented to the application, so it outlives this
    // call while it plays.
    static QSoundEffect* effect = nullptr;
    if (!effect)
        effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
}

}  // namespace kv::security
