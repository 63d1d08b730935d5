#pragma once
// The XSLT report folders that the client's start-up makes sure of.

// Makes sure that the root XSLT folder exists (made when missing). Its subfolders are
// one per report-capable item kind; no kind is report-capable yet, so none is made.
// The failures of getVolumeRoot.
void createReportFolders();
