#pragma once
// The XSLT report folders that the client's start-up makes sure of.

// Makes sure that the root XSLT folder exists (made when missing). Its subfolders, one
// per report-capable item kind, come with the kinds that name themselves so; until
// then none is made. The failures of getVolumeRoot.
void createReportFolders();
