#pragma once
// The background program's index job, the first job of every pass of its worker: it
// brings the full-text index in the storage root up to date by one window of storage
// ids above the configuration entry indexStart (TLedraDataModule::loadStorageItems).
// It runs on the worker's thread and connection; the index threads (index_pool.h)
// only read files.
//
// Steps, with the status line each shows:
//   - "Update Index" "Update Index" (pushed); indexStart read (0 when missing), index.dat
//     loaded (loadIndex), stop.words.txt read and put in order (loadStopWords), the
//     pool started with one thread per processor, the window read;
//   - per version, in the window's order, after the idle wait (waitForUserIdle, which
//     a stop ends, as does a stop requested before): a text version (a MIME type
//     beginning with "text/" in any case) is queued, "Indexing#1" and its FILE_PATH;
//   - "Update Index" "Stoping Pool": every queued job worked off, the pool shut down;
//     the line popped;
//   - per result, lowest STORAGE_ID first, until a stop, after the idle wait:
//     "Indexing#2 (<results left>/<versions queued>)" and its FILE_PATH; merged;
//   - when something was queued: "Update Index" "Saving Index": index.dat written,
//     and only once it is in place indexStart set to the STORAGE_ID merged last (so a
//     failed write leaves both, and the window is read again); when nothing was
//     merged without a stop, to the window's highest STORAGE_ID. Then, without a stop,
//     "Update Index" "Creating Stat" and "Saving Stat": index.log in the private
//     temporary folder, "Index:" and LF followed by the word statistics, opened with
//     the default application (whether that works is not looked at);
//   - when nothing was queued and no stop came: a window with rows moves indexStart to
//     its highest STORAGE_ID; an empty one to the first stored id beyond the window
//     less one, so that a gap of purged numbers never stops the indexing (no id
//     beyond: indexStart stays). index.dat and index.log stay as they are;
//   - the line popped.
// The stop is the stop flag of the job attached to the status sink; without a job
// there is neither stop nor idle wait.
//
// A pass that wrote index.dat, or that took over the index kept before and left
// index.dat as it was, keeps its index for the next one when no stop came and stored
// ids above the indexStart stored wait; the next pass takes it instead of loading
// index.dat only while that is still the same file (device, inode, size and times)
// and indexStart the value stored. Otherwise the index is freed at the end of the pass.
//
// Without a storage root (externalStorage names no existing folder) the job does
// nothing. Failures pass to the caller: loadIndex's, a database error of the
// configuration or the window (indexStart as it was), writeIndex's (index.dat and
// indexStart as they were), loadStopWords' rewrite.

class TConfigDataModule;
class TLedraDataModule;

void updateIndex(TConfigDataModule& config, TLedraDataModule& data);
