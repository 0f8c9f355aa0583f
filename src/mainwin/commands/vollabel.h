// The volume label command (cm_VolumeId): the dialog TVOLLABELDLG over the
// source panel shows the label of the file system that holds the panel's
// folder and sets a new one through the file system layer.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

class QWidget;
class TQORVANMAIN;

// 0 when the label may be set, else the id of the warning that refuses it
// (a leading blank, or a character a label may not hold).
int VolumeLabelProblem(const std::string &label);

// Shows the dialog for the drive root `root` (program form) over `owner`,
// centred over `centreOver` (else the owner); true on OK.
bool ShowVolumeLabelDialog(HWND owner, const std::string &root, QWidget *centreOver = nullptr);

// cm_VolumeId.
void EditVolumeLabel(TQORVANMAIN &w);
