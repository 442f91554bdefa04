-- Retention for errorlog_records: deletes the records older than an age,
-- in batches of a bounded number of rows, each batch its own transaction,
-- so that a large delete never holds its row locks or a long transaction
-- open while ship goes on storing new records. Run it with psql, the age
-- as an SQL literal of an interval:
--
--   psql -d logs -v keep="'30 days'" -f retention.sql
--   psql -d logs -v keep="'90 days'" -v batch=20000 -f retention.sql
--
-- batch is the number of rows one transaction deletes (10000 if not
-- given). The role it runs as needs DELETE and SELECT on the table:
--
--   GRANT SELECT, DELETE ON errorlog_records TO retention;
--
-- "time" is the local time the writer wrote, without a zone, so it is
-- compared with the server's local time (its TimeZone setting): set that
-- to the writers' zone when the difference of a few hours matters.
--
-- A record without a time (a dump line no header took, an unparsed or a
-- torn line, a line timed with zeros) goes with the lines after it: once a
-- later line of the same file is older than the age, so is it. The last
-- such records of a file, after which no timed line came, stay.
--
-- A run deletes only what was older than the age when it started, and
-- each batch is committed on its own: it may be run again at any time, or
-- stopped half-way, and what it leaves is the next run's.
\set ON_ERROR_STOP on
\if :{?keep}
\else
  DO $missing$ BEGIN
    RAISE EXCEPTION 'retention.sql needs the age to keep: psql -v keep="''30 days''" -f retention.sql';
  END $missing$;
\endif
\if :{?batch}
\else
  \set batch 10000
\endif

-- The DO block below cannot see psql's variables, so they reach it as
-- settings of this session; it checks them before it deletes anything.
SET errorlog.keep = :keep;
SET errorlog.batch = :batch;

DO $retention$
DECLARE
  keep   interval := current_setting('errorlog.keep')::interval;
  batch  integer  := current_setting('errorlog.batch')::integer;
  -- One cutoff for the whole run, so that the batches agree on it.
  cutoff timestamp := localtimestamp - keep;
  untimed bigint := 0;
  timed   bigint := 0;
  done    bigint;
BEGIN
  IF keep <= interval '0' THEN
    RAISE EXCEPTION 'the age to keep must be positive, not %', keep;
  END IF;
  IF batch < 1 THEN
    RAISE EXCEPTION 'a batch must be at least one row, not %', batch;
  END IF;

  -- The records without a time first, while the old timed lines after
  -- them, which tell their age, are still there: the newest old line of
  -- each file is found once, through the index on time, and each batch
  -- takes rows without a time that come before it in their file.
  CREATE TEMPORARY TABLE errorlog_retention_old ON COMMIT PRESERVE ROWS AS
    SELECT host, file_id, max("offset") AS last
    FROM errorlog_records WHERE "time" < cutoff
    GROUP BY host, file_id;
  LOOP
    DELETE FROM errorlog_records
    WHERE ctid IN (
      SELECT r.ctid
      FROM errorlog_retention_old AS old
      JOIN errorlog_records AS r
        ON r.host = old.host AND r.file_id = old.file_id AND r."offset" < old.last
      WHERE r."time" IS NULL
      LIMIT batch);
    GET DIAGNOSTICS done = ROW_COUNT;
    untimed := untimed + done;
    COMMIT;
    EXIT WHEN done < batch;
  END LOOP;
  DROP TABLE errorlog_retention_old;

  -- Then the timed records, oldest first, through the index on time.
  LOOP
    DELETE FROM errorlog_records
    WHERE ctid IN (
      SELECT ctid FROM errorlog_records
      WHERE "time" < cutoff
      ORDER BY "time"
      LIMIT batch);
    GET DIAGNOSTICS done = ROW_COUNT;
    timed := timed + done;
    COMMIT;
    EXIT WHEN done < batch;
  END LOOP;

  RAISE NOTICE 'errorlog retention: % records older than % deleted (% without a time), cutoff %',
    timed + untimed, keep, untimed, cutoff;
END
$retention$;

-- The space of the deleted rows is made free for new ones, and the
-- planner's figures brought up to date. VACUUM takes no lock that stops
-- ship's inserts; a role that does not own the table gets a warning here
-- and leaves it to autovacuum.
VACUUM (ANALYZE) errorlog_records;
