import { mountPage } from "../../../lib/page/mountPage";
import { SyncClashes } from "./SyncClashes";

mountPage(<SyncClashes />);
