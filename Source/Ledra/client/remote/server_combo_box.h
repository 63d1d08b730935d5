#pragma once
// The server list's names as the remote windows offer them in a combo box.

class QComboBox;
class RemoteServerList;

// The names of the servers in list order into the combo box, the one of the id
// selected (the first when no entry has it; none in an empty list).
void fillServerComboBox(QComboBox* comboBox, const RemoteServerList& servers, int selectedId);
