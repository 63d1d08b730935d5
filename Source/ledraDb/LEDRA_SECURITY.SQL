-- What PostgreSQL enforces for a member's own connection, run after the tables of
-- LEDRA.XML by the schema's owner (who is not bound by it). Each statement ends with a
-- line holding only "/". The schema check looks for every function, view, trigger and
-- policy named here and for row security on every table named by an ALTER TABLE.
--
-- The repository user of a session is the user_tab row named like session_user; his
-- groups are every group reached through u_member and DEPARTMENT, as the login's
-- rebuild of u_rights walks them. An item's entries are those of the item named by its
-- PERMISSION_ID, or its own when that is 0; the bits are the OR of the entries of the
-- user and his groups, -1 for System Administration, and a file reserved by another
-- user shows See Contents at most.
--
-- The functions are SECURITY DEFINER with a fixed search_path: they read the tables as
-- the owner, so the policies that call them never run again inside them, and nobody
-- can put a table of his own in their way (pg_temp comes last).

-- Every group a user or group reaches: its own memberships and DEPARTMENT, then those
-- of every group reached that has a row, each group once (cycles end).
CREATE FUNCTION ledra_groups(member integer) RETURNS integer[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  WITH RECURSIVE reached (id) AS (
    SELECT m.group_id FROM u_member m WHERE m.member_id = member
    UNION SELECT u.department FROM user_tab u WHERE u.id = member AND coalesce(u.department, 0) <> 0
    UNION
    SELECT x.id FROM reached r JOIN user_tab g ON g.id = r.id
    CROSS JOIN LATERAL (SELECT m.group_id FROM u_member m WHERE m.member_id = g.id
                        UNION ALL SELECT coalesce(g.department, 0) WHERE coalesce(g.department, 0) <> 0) x (id)
  )
  SELECT ARRAY(SELECT id FROM reached)
$$
/
-- The session's user: {PERMISSIONS, ID, group ids...}; {0, 0} for a session that is
-- no repository user. One recursive walk per statement (the policies read it through
-- a scalar subquery).
CREATE FUNCTION ledra_principals() RETURNS integer[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce((SELECT ARRAY[coalesce(u.permissions, 0), u.id] || ledra_groups(u.id)
                   FROM user_tab u WHERE u.username = session_user), '{0,0}')
$$
/
-- The bits that the session held on the entries of an item whose entries it removed in
-- this transaction (0 for none), kept in a table of the owner's in the session's
-- temporary schema that nobody else may write: the programs remove an item's entries
-- before they write its new ones, or before they purge its rows, and the rights the
-- removal needed hold until the transaction ends.
CREATE FUNCTION ledra_removed_rights(item integer) RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  bits integer;
BEGIN
  IF to_regclass('pg_temp.ledra_removed_entries') IS NULL THEN
    RETURN 0;
  END IF;
  SELECT r.permissions INTO bits FROM pg_temp.ledra_removed_entries r WHERE r.item_id = item;
  RETURN coalesce(bits, 0);
END
$$
/
-- Notes the bits of the session on an item's entries before one of them goes.
CREATE FUNCTION ledra_entry_delete() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  principals integer[];
  bits integer;
BEGIN
  IF NOT ledra_bound() THEN
    RETURN OLD;
  END IF;
  principals := ledra_principals();
  bits := ledra_rights(OLD.item_id, 0, 0, principals);
  IF to_regclass('pg_temp.ledra_removed_entries') IS NULL THEN
    CREATE TEMP TABLE ledra_removed_entries (item_id integer PRIMARY KEY, permissions integer NOT NULL)
      ON COMMIT DELETE ROWS;
  END IF;
  IF (SELECT c.relowner <> r.oid FROM pg_class c, pg_roles r
      WHERE c.oid = 'pg_temp.ledra_removed_entries'::regclass AND r.rolname = current_user) THEN
    RAISE EXCEPTION 'pg_temp.ledra_removed_entries belongs to another role';
  END IF;
  INSERT INTO pg_temp.ledra_removed_entries (item_id, permissions) VALUES (OLD.item_id, bits)
    ON CONFLICT (item_id) DO UPDATE SET permissions = ledra_removed_entries.permissions | EXCLUDED.permissions;
  RETURN OLD;
END
$$
/
-- The effective bits of the principals on the item of that id with that PERMISSION_ID
-- and RESERVEDBY.
CREATE FUNCTION ledra_rights(item integer, permission_item integer, reserved_by integer, principals integer[])
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  bits integer;
BEGIN
  IF principals[1] & 8 <> 0 THEN
    RETURN -1;
  END IF;
  IF principals[2] = 0 OR item = 0 THEN
    RETURN 0;
  END IF;
  SELECT coalesce(bit_or(a.permissions), 0) INTO bits FROM i_acls a
  WHERE a.item_id = CASE WHEN coalesce(permission_item, 0) <> 0 THEN permission_item ELSE item END
    AND a.user_id = ANY (principals[2:]);
  bits := bits | ledra_removed_rights(CASE WHEN coalesce(permission_item, 0) <> 0 THEN permission_item ELSE item END);
  IF coalesce(reserved_by, 0) NOT IN (0, principals[2]) THEN
    RETURN bits & 1;
  END IF;
  RETURN bits;
END
$$
/
-- The bits on an item by its id alone (an id without row: its own entries, as for the
-- virtual root -1).
CREATE FUNCTION ledra_item_rights(item integer, principals integer[]) RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  found_item item_tree%ROWTYPE;
BEGIN
  SELECT * INTO found_item FROM item_tree t WHERE t.id = item;
  IF NOT FOUND THEN
    RETURN ledra_rights(item, 0, 0, principals);
  END IF;
  RETURN ledra_rights(found_item.id, found_item.permission_id, found_item.reservedby, principals);
END
$$
/
-- The bits on a document's file record: those of every item linking it; all bits for
-- a record no item links yet (or any more), which its writer links next.
CREATE FUNCTION ledra_file_rights(file integer, principals integer[]) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN principals[2] = 0 AND principals[1] & 8 = 0 THEN 0
    ELSE coalesce((SELECT bit_or(ledra_rights(t.id, t.permission_id, t.reservedby, principals))
                   FROM item_tree t WHERE t.file_id = file), -1) END
$$
/
-- The bits on a stored file: those of every version naming it; all bits for one that
-- no version names.
CREATE FUNCTION ledra_storage_rights(storage integer, principals integer[]) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN principals[2] = 0 AND principals[1] & 8 = 0 THEN 0
    ELSE coalesce((SELECT bit_or(ledra_file_rights(v.file_id, principals))
                   FROM i_file_vers v WHERE v.storage_id = storage), -1) END
$$
/
-- Whether the session is bound by the rules: not the tables' owner, no superuser, no
-- role that passes row security.
CREATE FUNCTION ledra_bound() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT NOT coalesce((SELECT r.rolsuper OR r.rolbypassrls OR r.rolname = pg_get_userbyid(c.relowner)
                       FROM pg_roles r, pg_class c
                       WHERE r.rolname = session_user AND c.oid = 'item_tree'::regclass), false)
$$
/
-- Whether a value of a definition of the category lies on an item whose contents the
-- session may not see: its policies keep such rows from a delete, which would leave
-- them behind, and the deletion of the category asks this first. False for a session
-- that is not bound.
CREATE FUNCTION ledra_category_values_hidden(category integer) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT ledra_bound() AND EXISTS (
    SELECT 1 FROM c_attr_values v JOIN c_attr_defs d ON d.id = v.attr_id
    WHERE d.category_id = category AND ledra_item_rights(v.item_id, (SELECT ledra_principals())) & 1 = 0)
$$
/
-- Whether the repository has a user already, also one the session may not change.
CREATE FUNCTION ledra_users_exist() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM user_tab WHERE type = 0)
$$
/
-- Whether an item of that kind may be stored below that parent by its creator: with
-- Add Items on the parent, or as a personal folder or trash of his own at the top.
CREATE FUNCTION ledra_may_create(parent integer, kind integer, creator integer, principals integer[]) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT principals[1] & 8 <> 0
      OR (principals[2] <> 0 AND creator = principals[2]
          AND (ledra_item_rights(parent, principals) & 16 <> 0 OR (parent <= 0 AND kind IN (5, 6))))
$$
/
-- Whether the session may write the entries of that item: with Edit Permissions, or as
-- the creator of an item that he may create where it is (a new item's first entries).
CREATE FUNCTION ledra_may_edit_entries(item integer, principals integer[]) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT ledra_item_rights(item, principals) & 32 <> 0
      OR coalesce((SELECT ledra_may_create(t.parentid, t.item_type, t.createdby, principals)
                   FROM item_tree t WHERE t.id = item), false)
$$
/
-- What a change of an item's row needs: a change that the session's bits on the item
-- do not allow leaves the row as it is (the update counts it not).
--   PARENTID (with NAME, OLD_NAME, OLD_PARENT, VOLUME_ID): Move or Delete, and Add
--     Items on the new parent;
--   PERMISSION_ID: Edit Permissions;
--   RESERVEDBY, RESERVEDFOR, RESERVEDON: Add Version;
--   FILE_ID, the release numbers, MD5_CHECKSUM, CREATEDDATE: Add Version, Delete
--     Version or Modify;
--   STATUS, COMPLETED, ACTUAL_EFFORT, ACTUAL_RESULT, TEST_STATUS: Complete Task or Modify;
--   ORDERING: Modify on the item or its parent;
--   VOLUME_ID and MODIFIEDDATE alone: nothing beyond seeing the item (they follow
--     other changes), and a row left unchanged neither (a lock);
--   every other column: Modify.
CREATE FUNCTION ledra_item_update() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  principals integer[];
  granted integer;
  rest_old jsonb;
  rest_new jsonb;
BEGIN
  IF NOT ledra_bound() THEN
    RETURN NEW;
  END IF;
  principals := ledra_principals();
  IF principals[1] & 8 <> 0 THEN
    RETURN NEW;
  END IF;
  granted := ledra_rights(OLD.id, OLD.permission_id, OLD.reservedby, principals);
  IF NEW.parentid IS DISTINCT FROM OLD.parentid THEN
    IF granted & (4 | 128) = 0 OR ledra_item_rights(NEW.parentid, principals) & 16 = 0 THEN
      RETURN NULL;
    END IF;
  END IF;
  IF NEW.permission_id IS DISTINCT FROM OLD.permission_id AND granted & 32 = 0 THEN
    RETURN NULL;
  END IF;
  IF (NEW.reservedby, NEW.reservedfor, NEW.reservedon) IS DISTINCT FROM (OLD.reservedby, OLD.reservedfor, OLD.reservedon)
     AND granted & 8 = 0 THEN
    RETURN NULL;
  END IF;
  IF (NEW.file_id, NEW.major_release, NEW.minor_release, NEW.patch_release, NEW.md5_checksum, NEW.createddate)
     IS DISTINCT FROM (OLD.file_id, OLD.major_release, OLD.minor_release, OLD.patch_release, OLD.md5_checksum, OLD.createddate)
     AND granted & (8 | 64 | 2) = 0 THEN
    RETURN NULL;
  END IF;
  IF (NEW.status, NEW.completed, NEW.actual_effort, NEW.actual_result, NEW.test_status)
     IS DISTINCT FROM (OLD.status, OLD.completed, OLD.actual_effort, OLD.actual_result, OLD.test_status)
     AND granted & (256 | 2) = 0 THEN
    RETURN NULL;
  END IF;
  IF NEW.ordering IS DISTINCT FROM OLD.ordering AND granted & 2 = 0
     AND ledra_item_rights(OLD.parentid, principals) & 2 = 0 THEN
    RETURN NULL;
  END IF;
  rest_old := to_jsonb(OLD) - ARRAY['parentid', 'name', 'old_name', 'old_parent', 'volume_id', 'modifieddate',
    'permission_id', 'reservedby', 'reservedfor', 'reservedon', 'file_id', 'major_release', 'minor_release',
    'patch_release', 'md5_checksum', 'createddate', 'status', 'completed', 'actual_effort', 'actual_result',
    'test_status', 'ordering'];
  rest_new := to_jsonb(NEW) - ARRAY['parentid', 'name', 'old_name', 'old_parent', 'volume_id', 'modifieddate',
    'permission_id', 'reservedby', 'reservedfor', 'reservedon', 'file_id', 'major_release', 'minor_release',
    'patch_release', 'md5_checksum', 'createddate', 'status', 'completed', 'actual_effort', 'actual_result',
    'test_status', 'ordering'];
  IF (rest_new IS DISTINCT FROM rest_old
      OR (NEW.parentid IS NOT DISTINCT FROM OLD.parentid
          AND (NEW.name, NEW.old_name, NEW.old_parent) IS DISTINCT FROM (OLD.name, OLD.old_name, OLD.old_parent)))
     AND granted & 2 = 0 THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END
$$
/
CREATE TRIGGER ledra_item_update BEFORE UPDATE ON item_tree FOR EACH ROW EXECUTE FUNCTION ledra_item_update()
/
-- What a change of a user's or group's row needs: User Administration for a user's row
-- (Group Administration for a group's) or System Administration, which alone changes
-- the administration bits; without them a user changes only his own password and
-- names. A change it does not allow leaves the row as it is.
CREATE FUNCTION ledra_user_update() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  principals integer[];
BEGIN
  IF NOT ledra_bound() THEN
    RETURN NEW;
  END IF;
  principals := ledra_principals();
  IF principals[1] & 8 <> 0 THEN
    RETURN NEW;
  END IF;
  IF coalesce(NEW.permissions, 0) & 14 IS DISTINCT FROM coalesce(OLD.permissions, 0) & 14 THEN
    RETURN NULL;
  END IF;
  IF principals[1] & (CASE WHEN OLD.type = 1 AND NEW.type = 1 THEN 2 WHEN OLD.type = 0 AND NEW.type = 0 THEN 4 ELSE 0 END) <> 0 THEN
    RETURN NEW;
  END IF;
  IF OLD.id <> principals[2] OR (NEW.id, NEW.type, NEW.username, NEW.department, NEW.permissions)
     IS DISTINCT FROM (OLD.id, OLD.type, OLD.username, OLD.department, OLD.permissions) THEN
    RETURN NULL;
  END IF;
  RETURN NEW;
END
$$
/
CREATE TRIGGER ledra_user_update BEFORE UPDATE ON user_tab FOR EACH ROW EXECUTE FUNCTION ledra_user_update()
/
-- The largest key of a table's ID or VERSION column (within a condition column's
-- value), over every row, also those the session may not see: the keys' draw.
CREATE FUNCTION qor_max_key(table_name text, key_column text, condition_column text, condition_value integer)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  found integer;
BEGIN
  IF lower(key_column) NOT IN ('id', 'version') THEN
    RAISE EXCEPTION 'not a key column: %', key_column;
  END IF;
  IF condition_column IS NULL THEN
    EXECUTE format('SELECT max(%I) FROM %I', lower(key_column), lower(table_name)) INTO found;
  ELSE
    EXECUTE format('SELECT max(%I) FROM %I WHERE %I = $1', lower(key_column), lower(table_name), lower(condition_column))
      INTO found USING condition_value;
  END IF;
  RETURN found;
END
$$
/
-- Whether a row holds that key (within the condition column's value), also one the
-- session may not see.
CREATE FUNCTION qor_key_taken(table_name text, key_column text, condition_column text, condition_value integer,
                              key_value integer)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  found boolean;
BEGIN
  IF lower(key_column) NOT IN ('id', 'version') THEN
    RAISE EXCEPTION 'not a key column: %', key_column;
  END IF;
  IF condition_column IS NULL THEN
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1)', lower(table_name), lower(key_column))
      INTO found USING key_value;
  ELSE
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1 AND %I = $2)', lower(table_name), lower(key_column),
                   lower(condition_column))
      INTO found USING key_value, condition_value;
  END IF;
  RETURN found;
END
$$
/
-- The entries of the session's user and his groups, read as the owner: the item
-- tree's policies look an item's up there by its index, without a function call per
-- row and without the policies of I_ACLS. A member reads his own entries alone.
CREATE VIEW ledra_own_entries AS
  SELECT a.item_id, a.permissions FROM i_acls a WHERE a.user_id = ANY ((SELECT ledra_principals())[2:])
/
GRANT SELECT ON ledra_own_entries TO PUBLIC
/
-- An item is listed when an entry of the owner of its entries grants a bit that is
-- left after the reservation rule; it is deleted with Delete. The rows of the shared
-- volume roots (top level, not a personal folder or trash) are read by every user: the
-- programs find them by their kind, and would make another one without.
ALTER TABLE item_tree ENABLE ROW LEVEL SECURITY
/
CREATE POLICY item_tree_select ON item_tree FOR SELECT
  USING ((SELECT ledra_principals())[1] & 8 <> 0
         OR (parentid < 0 AND item_type NOT IN (5, 6) AND (SELECT ledra_principals())[2] <> 0)
         OR EXISTS (SELECT 1 FROM ledra_own_entries e
                    WHERE e.item_id = CASE WHEN coalesce(permission_id, 0) <> 0 THEN permission_id ELSE id END
                      AND e.permissions & CASE WHEN coalesce(reservedby, 0) NOT IN (0, (SELECT ledra_principals())[2])
                                               THEN 1 ELSE -1 END <> 0)
         OR ledra_rights(id, permission_id, reservedby, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY item_tree_insert ON item_tree FOR INSERT
  WITH CHECK (ledra_may_create(parentid, item_type, createdby, (SELECT ledra_principals())))
/
CREATE POLICY item_tree_update ON item_tree FOR UPDATE
  USING ((SELECT ledra_principals())[1] & 8 <> 0
         OR EXISTS (SELECT 1 FROM ledra_own_entries e
                    WHERE e.item_id = CASE WHEN coalesce(permission_id, 0) <> 0 THEN permission_id ELSE id END
                      AND e.permissions & CASE WHEN coalesce(reservedby, 0) NOT IN (0, (SELECT ledra_principals())[2])
                                               THEN 1 ELSE -1 END <> 0))
  WITH CHECK (true)
/
CREATE POLICY item_tree_delete ON item_tree FOR DELETE
  USING ((SELECT ledra_principals())[1] & 8 <> 0
         OR EXISTS (SELECT 1 FROM ledra_own_entries e
                    WHERE e.item_id = CASE WHEN coalesce(permission_id, 0) <> 0 THEN permission_id ELSE id END
                      AND e.permissions & CASE WHEN coalesce(reservedby, 0) NOT IN (0, (SELECT ledra_principals())[2])
                                               THEN 1 ELSE -1 END & 128 <> 0)
         OR ledra_rights(id, permission_id, reservedby, (SELECT ledra_principals())) & 128 <> 0)
/
ALTER TABLE i_acls ENABLE ROW LEVEL SECURITY
/
-- A member reads his own entries and those of his groups, and every entry of an item he
-- may see.
CREATE POLICY i_acls_select ON i_acls FOR SELECT
  USING (user_id = ANY ((SELECT ledra_principals())[2:]) OR (SELECT ledra_principals())[1] & 8 <> 0
         OR ledra_item_rights(item_id, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY i_acls_insert ON i_acls FOR INSERT
  WITH CHECK (ledra_may_edit_entries(item_id, (SELECT ledra_principals())))
/
CREATE POLICY i_acls_update ON i_acls FOR UPDATE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & 32 <> 0)
  WITH CHECK (ledra_item_rights(item_id, (SELECT ledra_principals())) & 32 <> 0)
/
CREATE POLICY i_acls_delete ON i_acls FOR DELETE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & 32 <> 0)
/
CREATE TRIGGER ledra_entry_delete BEFORE DELETE ON i_acls FOR EACH ROW EXECUTE FUNCTION ledra_entry_delete()
/
ALTER TABLE i_files ENABLE ROW LEVEL SECURITY
/
CREATE POLICY i_files_select ON i_files FOR SELECT
  USING (ledra_file_rights(id, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY i_files_insert ON i_files FOR INSERT
  WITH CHECK ((SELECT ledra_principals())[2] <> 0 OR (SELECT ledra_principals())[1] & 8 <> 0)
/
CREATE POLICY i_files_update ON i_files FOR UPDATE
  USING (ledra_file_rights(id, (SELECT ledra_principals())) <> 0) WITH CHECK (true)
/
CREATE POLICY i_files_delete ON i_files FOR DELETE
  USING (ledra_file_rights(id, (SELECT ledra_principals())) & (64 | 128) <> 0)
/
ALTER TABLE i_file_vers ENABLE ROW LEVEL SECURITY
/
CREATE POLICY i_file_vers_select ON i_file_vers FOR SELECT
  USING (ledra_file_rights(file_id, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY i_file_vers_insert ON i_file_vers FOR INSERT
  WITH CHECK (ledra_file_rights(file_id, (SELECT ledra_principals())) & 8 <> 0)
/
CREATE POLICY i_file_vers_update ON i_file_vers FOR UPDATE
  USING (ledra_file_rights(file_id, (SELECT ledra_principals())) & (2 | 8 | 64) <> 0)
  WITH CHECK (ledra_file_rights(file_id, (SELECT ledra_principals())) & (2 | 8 | 64) <> 0)
/
CREATE POLICY i_file_vers_delete ON i_file_vers FOR DELETE
  USING (ledra_file_rights(file_id, (SELECT ledra_principals())) & (64 | 128) <> 0)
/
ALTER TABLE i_storage ENABLE ROW LEVEL SECURITY
/
CREATE POLICY i_storage_select ON i_storage FOR SELECT
  USING (ledra_storage_rights(id, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY i_storage_insert ON i_storage FOR INSERT
  WITH CHECK ((SELECT ledra_principals())[2] <> 0 OR (SELECT ledra_principals())[1] & 8 <> 0)
/
CREATE POLICY i_storage_update ON i_storage FOR UPDATE
  USING (ledra_storage_rights(id, (SELECT ledra_principals())) <> 0) WITH CHECK (true)
/
CREATE POLICY i_storage_delete ON i_storage FOR DELETE
  USING (ledra_storage_rights(id, (SELECT ledra_principals())) & (64 | 128) <> 0)
/
ALTER TABLE c_attr_values ENABLE ROW LEVEL SECURITY
/
CREATE POLICY c_attr_values_select ON c_attr_values FOR SELECT
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & 1 <> 0)
/
CREATE POLICY c_attr_values_insert ON c_attr_values FOR INSERT
  WITH CHECK (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
/
CREATE POLICY c_attr_values_update ON c_attr_values FOR UPDATE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
  WITH CHECK (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
/
CREATE POLICY c_attr_values_delete ON c_attr_values FOR DELETE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8 | 64 | 128) <> 0)
/
ALTER TABLE i_exif_data ENABLE ROW LEVEL SECURITY
/
CREATE POLICY i_exif_data_select ON i_exif_data FOR SELECT
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & 1 <> 0)
/
CREATE POLICY i_exif_data_insert ON i_exif_data FOR INSERT
  WITH CHECK (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
/
CREATE POLICY i_exif_data_update ON i_exif_data FOR UPDATE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
  WITH CHECK (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8) <> 0)
/
CREATE POLICY i_exif_data_delete ON i_exif_data FOR DELETE
  USING (ledra_item_rights(item_id, (SELECT ledra_principals())) & (2 | 8 | 64 | 128) <> 0)
/
ALTER TABLE i_local_folder ENABLE ROW LEVEL SECURITY
/
CREATE POLICY i_local_folder_select ON i_local_folder FOR SELECT
  USING (ledra_item_rights(folder_id, (SELECT ledra_principals())) <> 0)
/
CREATE POLICY i_local_folder_write ON i_local_folder FOR ALL
  USING (ledra_item_rights(folder_id, (SELECT ledra_principals())) & 2 <> 0
         OR (user_id = (SELECT ledra_principals())[2] AND ledra_item_rights(folder_id, (SELECT ledra_principals())) <> 0))
  WITH CHECK (ledra_item_rights(folder_id, (SELECT ledra_principals())) & 2 <> 0
         OR (user_id = (SELECT ledra_principals())[2] AND ledra_item_rights(folder_id, (SELECT ledra_principals())) <> 0))
/
ALTER TABLE user_tab ENABLE ROW LEVEL SECURITY
/
CREATE POLICY user_tab_select ON user_tab FOR SELECT USING (true)
/
-- The administration bits come from a System Administrator alone. The first user of an
-- empty repository is whoever starts it first, by his own name.
CREATE POLICY user_tab_insert ON user_tab FOR INSERT
  WITH CHECK ((SELECT ledra_principals())[1] & 8 <> 0
              OR ((SELECT ledra_principals())[1] & CASE type WHEN 0 THEN 4 WHEN 1 THEN 2 ELSE 0 END <> 0
                  AND coalesce(permissions, 0) & 14 = 0)
              OR (username = session_user AND NOT ledra_users_exist()))
/
CREATE POLICY user_tab_update ON user_tab FOR UPDATE
  USING ((SELECT ledra_principals())[1] & (8 | CASE type WHEN 0 THEN 4 WHEN 1 THEN 2 ELSE 0 END) <> 0
         OR id = (SELECT ledra_principals())[2])
  WITH CHECK (true)
/
CREATE POLICY user_tab_delete ON user_tab FOR DELETE
  USING ((SELECT ledra_principals())[1] & 8 <> 0
         OR ((SELECT ledra_principals())[1] & CASE type WHEN 0 THEN 4 WHEN 1 THEN 2 ELSE 0 END <> 0
             AND coalesce(permissions, 0) & 8 = 0))
/
ALTER TABLE u_member ENABLE ROW LEVEL SECURITY
/
CREATE POLICY u_member_select ON u_member FOR SELECT USING (true)
/
CREATE POLICY u_member_write ON u_member FOR ALL
  USING ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0) WITH CHECK ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0)
/
-- Every login rebuilds its user's groups here (also after a login through the dialog
-- under another role), and nothing reads them for a right: a row that u_member and
-- DEPARTMENT make true may be written, a row that they no longer make true removed,
-- by anyone; everything else needs User or Group Administration.
ALTER TABLE u_rights ENABLE ROW LEVEL SECURITY
/
CREATE POLICY u_rights_select ON u_rights FOR SELECT USING (true)
/
CREATE POLICY u_rights_insert ON u_rights FOR INSERT
  WITH CHECK ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0 OR group_id = ANY (ledra_groups(user_id)))
/
CREATE POLICY u_rights_update ON u_rights FOR UPDATE
  USING ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0) WITH CHECK ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0)
/
CREATE POLICY u_rights_delete ON u_rights FOR DELETE
  USING ((SELECT ledra_principals())[1] & (2 | 4 | 8) <> 0 OR group_id <> ALL (ledra_groups(user_id)))
/
ALTER TABLE config ENABLE ROW LEVEL SECURITY
/
CREATE POLICY config_select ON config FOR SELECT USING (true)
/
CREATE POLICY config_write ON config FOR ALL
  USING ((SELECT ledra_principals())[1] & 8 <> 0) WITH CHECK ((SELECT ledra_principals())[1] & 8 <> 0)
/
